/*
 * Keeps, per numeric id, a function that makes a bitmap or an icon, and calls it only on the first
 * fetch, caching the result in one function-local static store. Registering an id again replaces
 * its maker and drops the cached picture, so the next fetch makes it anew.
 */
#include "framework/resources.h"

#include <map>

namespace fw {
namespace {

struct Store {
    std::map<int, std::function<QPixmap()>> bitmapMakers;
    std::map<int, std::function<QIcon()>> iconMakers;
    std::map<int, QPixmap> bitmaps;
    std::map<int, QIcon> icons;
};

Store& TheStore() {
    static Store store;
    return store;
}

} // namespace

void RegisterBitmap(int id, std::function<QPixmap()> make) {
    TheStore().bitmapMakers[id] = std::move(make);
    TheStore().bitmaps.erase(id);
}

void RegisterIcon(int id, std::function<QIcon()> make) {
    TheStore().iconMakers[id] = std::move(make);
    TheStore().icons.erase(id);
}

QPixmap Bitmap(int id) {
    Store& s = TheStore();
    auto done = s.bitmaps.find(id);
    if (done != s.bitmaps.end())
        return done->second;
    // An id with no maker gives an empty picture and caches nothing, so registering it later still
    // takes effect.
    auto maker = s.bitmapMakers.find(id);
    if (maker == s.bitmapMakers.end())
        return {};
    return s.bitmaps[id] = maker->second();
}

QIcon Icon(int id) {
    Store& s = TheStore();
    auto done = s.icons.find(id);
    if (done != s.icons.end())
        return done->second;
    auto maker = s.iconMakers.find(id);
    if (maker == s.iconMakers.end())
        return {};
    return s.icons[id] = maker->second();
}

} // namespace fw
