#pragma once
// Ids of mendora.exe's resources and controls, shared by Mendora.rc and the
// code.

// Dialog templates, icon, notices.
#define MENDORA_IDD_ABOUT 100
#define MENDORA_IDD_MAIN 102
#define MENDORA_IDI_APP 128
#define MENDORA_IDR_NOTICES 135

// Controls of both templates.
#define MENDORA_IDC_OUTPUT 1000     // main: the output area; About: the notices
#define MENDORA_IDC_TITLE 1001
#define MENDORA_IDC_COPYRIGHT 1002
#define MENDORA_IDC_VERSION 1003
#define MENDORA_IDC_ADD_FILES 1010
#define MENDORA_IDC_ADD_FOLDER 1011
#define MENDORA_IDC_SAVE_TO 1012
#define MENDORA_IDC_BESIDE 1013
#define MENDORA_IDC_IN_FOLDER 1014
#define MENDORA_IDC_AGAIN 1015
#define MENDORA_IDC_IN_HAND 1016
#define MENDORA_IDC_PROGRESS 1017
#define MENDORA_IDC_PROBLEMS 1018
#define MENDORA_IDC_COUNTS 1019
#define MENDORA_IDC_LIST 1020
#define MENDORA_IDC_REPAIR 1022
#define MENDORA_IDC_OPEN_FOLDER 1023
#define MENDORA_IDC_SHOW_LOG 1024
#define MENDORA_IDC_STATUS 1025
#define MENDORA_IDC_CLEAR 1026
#define MENDORA_IDC_NEXT_PROBLEM 1027
#define MENDORA_IDC_PICTURE 1028       // the selected row's picture

// The list's menu.
#define MENDORA_IDM_SHOW_IN_FOLDER 2001
#define MENDORA_IDM_OPEN 2002
#define MENDORA_IDM_COPY_PATH 2003
#define MENDORA_IDM_REPAIR_AGAIN 2004
#define MENDORA_IDM_ADD_FILES 2005
#define MENDORA_IDM_ADD_FOLDER 2006

// The system menu's About item (its low four bits are the system's).
#define MENDORA_IDM_ABOUT 0x0010
