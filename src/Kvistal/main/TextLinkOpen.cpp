/*
 * Acts on CheckTextLink's verdict: a refusal is shown with its reason, and a target outside the
 * folder needs a yes. Only then is the checked target, not the raw one, passed to the opener.
 */
#include "TextLinkOpen.h"

#include "Hrut.h"
#include "TextLinks.h"

#include <QDir>

bool OpenTextLink(const QUrl &target, const QString &dataFolder,
                  const std::function<bool(const QUrl &)> &opener)
{
    const kv::TextLinkCheck check = kv::CheckTextLink(target, dataFolder);
    switch (check.verdict) {
    case kv::TextLinkCheck::Refuse: {
        const QString shown = target.isLocalFile() ? QDir::toNativeSeparators(target.toLocalFile())
                                                   : target.toDisplayString();
        ShowMessage(QStringLiteral("Länken öppnas inte:\n\r") + shown + QStringLiteral("\n\r") +
                    check.reason);
        return false;
    }
    case kv::TextLinkCheck::AskOutside:
        if (!AskYesNo(check.reason, 0))
            return false;
        break;
    case kv::TextLinkCheck::Open:
        break;
    }
    // A missing opener counts as not handed over, giving false.
    return opener && opener(check.target);
}
