#pragma once
// Qt's own dialogs in Swedish. Debian's catalogue for Qt 6.4 (qt_sv.qm) leaves a few texts
// of the file dialog and the standard buttons in English ("Look in:", "Cancel"); this
// translator, installed after it, fills in those few.

#include <QTranslator>

class SwedishQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override;
};

// Loads Qt's Swedish catalogue and the texts above into the application.
void InstallSwedishQtTexts();
