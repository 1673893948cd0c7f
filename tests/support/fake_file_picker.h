#pragma once

#include "share/file_picker.h"

#include <stdexcept>
#include <vector>

namespace bw::test {

// Records each request and answers with `answer` (empty: cancelled); `failure` makes the dialog
// itself fail.
class FakeFilePicker final : public FilePicker {
public:
    struct Request {
        QString title;
        QStringList extensions;
    };
    std::vector<Request> requests;
    QStringList answer;
    QString failure;

    QCoro::Task<QStringList> pickFiles(QWidget *, const QString &title, const QStringList &extensions) override
    {
        requests.push_back({title, extensions});
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        co_return answer;
    }
};

class ScopedFilePicker {
public:
    explicit ScopedFilePicker(FilePicker &picker) { FilePicker::setInstance(&picker); }
    ~ScopedFilePicker() { FilePicker::setInstance(nullptr); }
};

} // namespace bw::test
