#include "shell/FrameText.h"

#include <QUrl>

QString FrameTitle(const QString &base, bool signedIn, bool signInInProgress, bool switchingAccount,
                   const QString &nickname)
{
    if (signedIn)
        return base + QStringLiteral(" - ") + nickname;
    if (signInInProgress)
        return base + QStringLiteral(" - ") + (switchingAccount ? QStringLiteral("帐号切换中...")
                                                                : QStringLiteral("自动登录中..."));
    return base;
}

QString NormaliseTypedAddress(const QString &typed, const QString &currentPage)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.isValid() && !url.host().isEmpty() ? url.toString(QUrl::FullyEncoded) : QString();
    // Relative to the page in view: "/games/snake/", "../x", "?server=2".
    if (url.scheme().isEmpty() && (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.'))
                                   || text.startsWith(QLatin1Char('?')) || text.startsWith(QLatin1Char('#')))) {
        const QUrl base(currentPage);
        const QString baseScheme = base.scheme().toLower();
        if (!base.isValid() || (baseScheme != QLatin1String("http") && baseScheme != QLatin1String("https")))
            return {};
        return base.resolved(url).toString(QUrl::FullyEncoded);
    }
    // A bare host, with or without a port or path ("127.0.0.1:18080/lobby/",
    // "kelmo.example.com"); anything carrying a different scheme
    // (javascript:, file:, data:) is refused.
    if (!url.scheme().isEmpty() && !text.contains(QLatin1String("://"))) {
        // "host:port/path" parses as scheme "host"; only digits after the
        // colon make it a port.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const QString after = text.mid(colon + 1);
        const bool looksLikePort = !after.isEmpty() && after.at(0).isDigit();
        if (!looksLikePort)
            return {};
    } else if (!url.scheme().isEmpty()) {
        return {};
    }
    QUrl withScheme(QStringLiteral("http://") + text, QUrl::TolerantMode);
    if (!withScheme.isValid() || withScheme.host().isEmpty())
        return {};
    return withScheme.toString(QUrl::FullyEncoded);
}
