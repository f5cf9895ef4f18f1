// Identifiers shared by the resource script and the code.
#pragma once

#define IDR_MAINMENU 101
#define IDR_ACCEL 102
#define IDI_MAINICON 103

#define IDM_RUN 40001
#define IDM_EXIT 40002

#define IDC_INPWND 10030
#define IDC_OUTWND 10031
#define IDC_SIDEWND 10032
