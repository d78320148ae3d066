// Command numbers of the hall's menus, toolbar, tray and tab bar.
#pragma once

namespace Cmd {
// Anonymous and unscoped, so each name converts to int wherever a command number is expected.
enum : int {
    AddressEnter = 1,
    MainMenu = 333,
    OpenHome = 32781,
    OpenUserCentre = 32782,
    OpenPayment = 32783,
    OpenService = 32784,
    OpenFeedback = 32785,
    OpenLobby = 32788,
    FullScreen = 32772,
    Exit = 32790,
    Settings = 32793,
    RefreshTree = 32796,
    QuickSwitch = 32798,
    SignInToggle = 32800,
    Back = 32801,
    Forward = 32802,
    Refresh = 32804,
    RemoveAccount = 32805,
    OpenHall = 32807,
    SignOut = 32789,
    SignIn = 32812,
    About = 57664,
    NewPage = 57600,
    // Both ends are inclusive: 2320 - 2220 + 1 gives 101 numbers, the cap FillAccountMenu puts on
    // each account menu.
    SwitchAccountFirst = 2220,
    SwitchAccountLast = 2320,
    RemoveAccountFirst = 3220,
    RemoveAccountLast = 3320,
    BossHotKey = 914,
};
}
