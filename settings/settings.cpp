#include "settings/settings.h"

#include <windows.h>

#include "app/app_state.h"

namespace {

// A bare name: the platform looks for it in the Windows directory.
constexpr char kSettingsFile[] = "kov.ini";

int ReadSetting(const char *key, int defaultValue) {
    // Delivered unsigned; used signed, so 2^31 and above read as negative.
    return static_cast<int>(GetPrivateProfileIntA(szAppName, key, defaultValue, kSettingsFile));
}

} // namespace

int ReadSettings() {
    const int points = ReadSetting("FSize", 0);
    nInpWndRatio = ReadSetting("InpWndRatio", 30);
    if (nInpWndRatio < 15 || nInpWndRatio > 75) {
        nInpWndRatio = 30;
    }
    bAutoSave = ReadSetting("AutoSave", 0);
    return points;
}
