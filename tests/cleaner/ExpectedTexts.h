// The cleaner's Korean texts as the user must see them: the tests compare
// what the windows show, and what the string table holds, with these.
#pragma once

// catalog_test.cpp spells out this title and the text of CLEANER_OS_UNSUPPORTED as literals of its
// own, so a new wording has to be entered there as well.
#define CLEANER_CAPTION L"퀸다프린터 클리너 유틸리티"
#define CLEANER_PROGRESS_CAPTION L"퀸다프린터204"

// The three %s take the driver, the port type and the device information, in that order.
#define CLEANER_INFO_FORMAT L"- 드라이버 : %s\n\n- 포트유형 : %s\n\n- 장치정보 : %s"
// Opens with its own blank line, because CLEANER_INFO_FORMAT ends without a line break.
#define CLEANER_INFO_FAULTY L"\n\n- 정보상태 : 드라이버 정보에서 오류 발견됨"

#define CLEANER_STATUS_PRINTERS L"선택한 드라이버를 사용하는 프린터를 삭제 중입니다..."
#define CLEANER_STATUS_DRIVER L"선택한 드라이버를 삭제 중입니다..."
#define CLEANER_STATUS_FILES L"선택한 드라이버의 파일들을 삭제 중입니다..."
#define CLEANER_STATUS_INF L"선택한 드라이버의 INF 파일들을 삭제 중입니다..."
#define CLEANER_STATUS_REGISTRY L"선택한 드라이버의 레지스트리 정보를 삭제 중입니다..."
#define CLEANER_STATUS_DONE L"선택한 드라이버의 모든 정보가 삭제되었습니다."

#define CLEANER_FINAL_QUESTION                                                                                               \
    L"드라이버 정보 삭제가 완료되었습니다. 드라이버를 다시 설치하려면 반드시 시스템을 \n" \
    L"재시작해야만 합니다.\n\n지금 시스템을 재시작하시겠습니까?"
// Shares its first sentences with CLEANER_FINAL_QUESTION; just the ending differs, announcing the
// restart instead of asking.
#define CLEANER_FINAL_NOTICE                                                                                                 \
    L"드라이버 정보 삭제가 완료되었습니다. 드라이버를 다시 설치하려면 반드시 시스템을 \n" \
    L"재시작해야만 합니다.\n\n[확인]을 누르면 시스템을 재시작합니다."
#define CLEANER_OS_UNSUPPORTED \
    L"선택한 드라이버는 현재의 운영체제를 지원하지 않습니다. 드라이버가 지원 가능한 운영체제를 확인하십시오."
// The %s stands inside escaped quotes, so the driver name appears quoted in the message.
#define CLEANER_NOT_LISTED_FMT                                                                  \
    L"드라이버 정보 파일(prt_info.ini)에 \"%s\" 드라이버가 없습니다.\n\n삭제할 드라이버를 찾지 못해 " \
    L"아무것도 삭제하지 않았습니다."
#define CLEANER_NO_CATALOG \
    L"드라이버 정보 파일(prt_info.ini)을 찾을 수 없습니다.\n\n삭제할 드라이버를 찾지 못해 아무것도 삭제하지 않았습니다."
#define CLEANER_NO_CATALOG_LIST L"드라이버 정보 파일(prt_info.ini)을 찾을 수 없어 지원 목록을 보여 드릴 수 없습니다."
