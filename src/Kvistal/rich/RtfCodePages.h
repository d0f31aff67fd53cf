#pragma once
// Code pages of RTF text: the document's \ansicpg and each font's \fcharset or \cpg.
// Single-byte pages decode through a 256-entry table; double-byte pages (Japanese,
// Chinese, Korean) know their lead bytes and decode a pair when it comes. The tables and
// pairs come from Qt's own decoders; iconv stands in for a page that Qt was built without.

#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>

namespace kv::rtf
{

// Bytes of one code page to characters.
class ByteDecoder
{
public:
    // Qt's decoder for the page, else iconv's; nullptr when neither knows it.
    static std::unique_ptr<ByteDecoder> forPage(int number);
    virtual ~ByteDecoder() = default;
    // The characters of a few bytes; empty when they only begin a character.
    virtual QString decode(const char *bytes, int size) = 0;
    // Whether the byte begins a character of two bytes.
    bool isLeadByte(uchar b);
};

struct CodePage {
    int number = 1252;
    bool doubleByte = false;
    bool symbol = false; // the Symbol font: letters are Greek and mathematical signs
    char16_t single[256];
    bool lead[256];
    std::unique_ptr<ByteDecoder> decoder; // double-byte pages only
    char16_t pair(uchar lead, uchar trail) const;
};

// The pages one reader needs, made on first use and released with it.
class CodePages
{
public:
    CodePages() = default;
    CodePages(const CodePages &) = delete;
    CodePages &operator=(const CodePages &) = delete;

    // A page by its Windows number; Windows-1252 for a number we cannot decode.
    const CodePage *page(int number);
    const CodePage *symbol();

private:
    std::map<int, std::unique_ptr<CodePage>> m_pages;
    std::unique_ptr<CodePage> m_symbol;
};

// The Windows code page of a font character set (\fcharset); 0 for "the document's".
int codePageOfCharset(int charset);

// A character of the Symbol font as its Unicode letter.
char16_t symbolToUnicode(uchar b);

} // namespace kv::rtf
