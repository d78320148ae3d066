// The one web profile every page shares: cookies and storage live in the
// data folder, so the pages' sign-in survives a restart.
#pragma once

class QWebEngineProfile;

// Created on first use (window thread).
QWebEngineProfile *SharedPageProfile();
// At exit, after every page that uses it is gone.
void DestroySharedPageProfile();
