#pragma once
// Standard icons that are read only when first drawn. The menu bar's extension button and a
// line edit's clear button take their icons from the style when they are made, and Qt reads
// those pictures through every image plugin installed (it asks each whether it reads the
// picture before its own reader does): a dozen libraries loaded for two icons that a start
// rarely shows. Installed once after the application is made, before any window.

#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>

// An icon that takes the style's standard icon when it is first drawn or measured.
class TLazyStandardIconEngine : public QIconEngine
{
public:
    TLazyStandardIconEngine(QStyle *source, QStyle::StandardPixmap which,
                            Qt::LayoutDirection direction);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override { return false; }
    // Whether the picture has been read; for tests.
    bool loaded() const { return m_loaded; }

private:
    QIcon &icon();

    QPointer<QStyle> m_source;
    QStyle::StandardPixmap m_which;
    Qt::LayoutDirection m_direction; // the one thing of the asker's option that counts
    QIcon m_icon;
    bool m_loaded = false;
};

// The application's own style with the two icons above made lazy.
class TLazyIconStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// Puts TLazyIconStyle around the application's style (once).
void InstallLazyStandardIcons();
