#include "widgets/messages/reply_sheet.h"

void openReplySheet(QWidget *, const Contact &) {}
