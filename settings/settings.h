// The three settings of kov.ini, section "KovAPI", read once while the main window is created.
#pragma once

// Returns FSize unchanged; sets nInpWndRatio (15..75, else 30) and bAutoSave.
int ReadSettings();
