#include "browser/PageProfile.h"

#include "base/DataFolder.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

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
        // Games have full-screen buttons; the frame gives such a page the
        // whole screen and takes it back.
        g_profile->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    }
    return g_profile;
}

void DestroySharedPageProfile()
{
    delete g_profile;
    g_profile = nullptr;
}
