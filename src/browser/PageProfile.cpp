#include "browser/PageProfile.h"

#include "base/DataFolder.h"

#include <QWebEngineProfile>

namespace {
QWebEngineProfile *g_profile = nullptr;
}

QWebEngineProfile *SharedPageProfile()
{
    if (!g_profile) {
        g_profile = new QWebEngineProfile(QStringLiteral("Plazor"));
        const QString storage = DataFolderPath(QStringLiteral("WebEngine"));
        g_profile->setPersistentStoragePath(storage);
        g_profile->setCachePath(storage + QStringLiteral("/Cache"));
        g_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    return g_profile;
}

void DestroySharedPageProfile()
{
    delete g_profile;
    g_profile = nullptr;
}
