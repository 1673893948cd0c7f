/*
 * Replaces the share sheet with a list of offers and a preset status. Text and file shares go into
 * the same list in call order, and both return the answer that is set at that time.
 */
#pragma once

#include "share/share_service.h"

#include <vector>

namespace bw::test {

// Records what was offered to the share sheet and answers with `answer`.
class FakeShareService final : public ShareService {
public:
    struct Offer {
        QStringList paths;
        QString text;
        QString subject;
    };
    std::vector<Offer> offers;
    ShareStatus answer = ShareStatus::success;

    QCoro::Task<ShareStatus> shareText(const QString &text, const QString &subject) override
    {
        // A text share has an empty path list, which tells it apart from a file share.
        offers.push_back({{}, text, subject});
        co_return answer;
    }
    QCoro::Task<ShareStatus> shareFiles(const QStringList &paths, const QString &text, const QString &subject,
                                        const QRect & = {}) override
    {
        offers.push_back({paths, text, subject});
        co_return answer;
    }
};

class ScopedShareService {
public:
    // Only a pointer is installed, so the service has to outlive this scope.
    explicit ScopedShareService(ShareService &service) { ShareService::setInstance(&service); }
    ~ScopedShareService() { ShareService::setInstance(nullptr); }
};

} // namespace bw::test
