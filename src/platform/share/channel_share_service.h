#pragma once

#include "share/share_service.h"

#include <memory>

namespace bw::engine {
class Messenger;
}

namespace bw {

// The share sheet as the application reaches it inside the host: through the host's share
// component on its named channel. An error answer, or an engine that has gone, throws
// std::runtime_error with the component's text, so the page that shared shows it.
class ChannelShareService final : public ShareService {
public:
    explicit ChannelShareService(std::weak_ptr<engine::Messenger> messenger);

    QCoro::Task<ShareStatus> shareText(const QString &text, const QString &subject) override;
    QCoro::Task<ShareStatus> shareFiles(const QStringList &paths, const QString &text, const QString &subject,
                                        const QRect &origin = {}) override;

private:
    QCoro::Task<ShareStatus> call(QString method, QVariantMap arguments);

    std::weak_ptr<engine::Messenger> m_messenger;
};

} // namespace bw
