#pragma once

#include "models/contact.h"

class QWidget;

// Opens the direct message sheet for `contact` over the page of `context` (the reply action of a
// message card).
void openReplySheet(QWidget *context, const Contact &contact);
