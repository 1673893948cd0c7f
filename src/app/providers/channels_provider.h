#pragma once

#include "core/change_notifier.h"
#include "models/channel.h"

#include <QMap>
#include <QString>

// The channels the radio reports, by their slot index. Memory only; filled while the radio lists
// its channels and emptied only by dispose().
class ChannelsProvider : public bw::ChangeNotifier {
    Q_OBJECT
public:
    explicit ChannelsProvider(QObject *parent = nullptr) : bw::ChangeNotifier(parent) {}

    const QMap<int, Channel> &channels() const { return _channels; }

    // A new channel record (no flags) under its index, replacing an earlier one.
    void addOrUpdateChannel(int index, const QString &name);

    void dispose() override;

private:
    QMap<int, Channel> _channels;
};
