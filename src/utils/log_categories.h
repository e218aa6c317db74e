#pragma once

#include <QLoggingCategory>

// One logging category per subsystem, so QT_LOGGING_RULES can switch areas on and off,
// e.g. QT_LOGGING_RULES="korva.live.mqtt=false" or "korva.storage*=false".
// lcKorva ("korva") takes records whose tag names no subsystem.
Q_DECLARE_LOGGING_CATEGORY(lcKorva)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcL10n)
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcStorageKeychain)
Q_DECLARE_LOGGING_CATEGORY(lcBusinessAuth)
Q_DECLARE_LOGGING_CATEGORY(lcLiveMqtt)
Q_DECLARE_LOGGING_CATEGORY(lcLiveWebSocket)
Q_DECLARE_LOGGING_CATEGORY(lcLiveCache)
Q_DECLARE_LOGGING_CATEGORY(lcLiveNotification)
Q_DECLARE_LOGGING_CATEGORY(lcLiveBadge)
Q_DECLARE_LOGGING_CATEGORY(lcFramework)
Q_DECLARE_LOGGING_CATEGORY(lcControllersMain)
Q_DECLARE_LOGGING_CATEGORY(lcControllersContacts)
Q_DECLARE_LOGGING_CATEGORY(lcControllersProject)
Q_DECLARE_LOGGING_CATEGORY(lcControllersSession)
Q_DECLARE_LOGGING_CATEGORY(lcControllersChat)
Q_DECLARE_LOGGING_CATEGORY(lcKit)
Q_DECLARE_LOGGING_CATEGORY(lcViews)
Q_DECLARE_LOGGING_CATEGORY(lcViewsChat)
