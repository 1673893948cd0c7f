/*
 * Stores one channel per index, replacing an earlier record, and empties the map on disposal.
 */
#include "providers/channels_provider.h"

void ChannelsProvider::addOrUpdateChannel(int index, const QString &name)
{
    _channels.insert(index, Channel{.index = index, .name = name});
    notifyListeners();
}

void ChannelsProvider::dispose()
{
    _channels.clear();
    bw::ChangeNotifier::dispose();
}
