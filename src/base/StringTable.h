// The program's string table: user-interface texts and portal addresses,
// looked up by their resource numbers.
#pragma once

#include <QString>

namespace StringId {
enum : int {
    OleInitFailed = 100,
    LoginUrl = 101,
    LoginFailed = 102,
    SessionUrl = 103,
    ForgotPasswordUrl = 104,
    RegisterUrl = 105,
    HomeUrl = 106,
    UserCentreUrl = 107,
    PaymentUrl = 108,
    ServiceUrl = 109,
    FeedbackUrl = 110,
    DecryptUrl = 111,
    GameHostUrl = 112,
    LobbyUrl = 113,
    MainTitle = 128,
    PageKeyFormat = 150,
    TrayTip = 196,
    CatalogueUrl = 201,
    UpdateUrl = 202,
    UpdateReady = 203,
    PortalLogoutConfirm = 205,
    AppName = 57344,
};
}

// The text of string id; portal addresses come from the portal configuration.
// Unknown ids give an empty string.
QString LoadKelmoString(int id);
