/*
 * Delays reading three of the style's standard pixmaps until they are first drawn or measured.
 * TLazyIconStyle wraps the application's style and, for those pixmaps, returns a QIcon backed by
 * TLazyStandardIconEngine instead of asking the base style at once. The engine keeps the base
 * style, which pixmap was asked for and the layout direction. Each drawing or sizing call goes
 * through icon(), which asks the base style once and keeps the result. InstallLazyStandardIcons
 * puts the proxy around the current style, and does nothing when it is already there.
 */
#include "LazyStandardIcons.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

TLazyStandardIconEngine::TLazyStandardIconEngine(QStyle *source, QStyle::StandardPixmap which,
                                                 Qt::LayoutDirection direction)
    : m_source(source), m_which(which), m_direction(direction)
{
}

QIcon &TLazyStandardIconEngine::icon()
{
    // m_source is a QPointer, so if the style has been deleted nothing is read, m_loaded stays
    // false and an empty icon is returned.
    if (!m_loaded && m_source) {
        QStyleOption option;
        // Only the direction is passed on, in a fresh option; the asker's own option is not kept.
        option.direction = m_direction;
        m_icon = m_source->standardIcon(m_which, &option);
        m_loaded = true;
    }
    return m_icon;
}

void TLazyStandardIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                                    QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

// An engine is asked in device pixels; the icon it wraps takes logical ones and a ratio.
QPixmap TLazyStandardIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, 1.0, mode, state);
}

QPixmap TLazyStandardIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode,
                                              QIcon::State state, qreal scale)
{
    // A 32x32 device request at scale 2 asks the icon for 16x16 logical pixels at ratio 2; a zero
    // or negative scale falls back to pixmap().
    return scale > 0 ? icon().pixmap(size / scale, scale, mode, state) : pixmap(size, mode, state);
}

QSize TLazyStandardIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    // Without a QApplication the ratio is taken as 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    if (ratio <= 1.0)
        return icon().actualSize(size, mode, state);
    // At ratio 2 a 32x32 device request asks the icon for 16x16 and doubles the answer back to
    // device pixels.
    return icon().actualSize(size / ratio, mode, state) * ratio;
}

QList<QSize> TLazyStandardIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return icon().availableSizes(mode, state);
}

QIconEngine *TLazyStandardIconEngine::clone() const
{
    auto *copy = new TLazyStandardIconEngine(m_source, m_which, m_direction);
    // A copy takes over an icon already read, so it is not read again.
    copy->m_icon = m_icon;
    copy->m_loaded = m_loaded;
    return copy;
}

QString TLazyStandardIconEngine::key() const
{
    return QStringLiteral("TLazyStandardIconEngine");
}

QIcon TLazyIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option,
                                   const QWidget *widget) const
{
    switch (which) {
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton:
    case SP_LineEditClearButton:
        // The base style gives the picture in the end, as it would have at once.
        if (baseStyle()) {
            const Qt::LayoutDirection direction =
                option ? option->direction
                       : (widget ? widget->layoutDirection() : QApplication::layoutDirection());
            return QIcon(new TLazyStandardIconEngine(baseStyle(), which, direction));
        }
        break;
    default:
        break;
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

void InstallLazyStandardIcons()
{
    // Returns early when the proxy is already installed, so repeated calls do not stack proxies.
    if (qobject_cast<TLazyIconStyle *>(QApplication::style()))
        return;
    // The same style by name, as the application chose it (platform, -style, environment).
    QApplication::setStyle(new TLazyIconStyle(QApplication::style()->name()));
}
