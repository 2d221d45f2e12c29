#pragma once
// A map from a key (an id or an object's address) to an object, with the
// bucket layout of the lists older code sized by hand: n + 1 buckets, a key
// goes to bucket key mod n, so the last bucket stays unused. The lookup
// itself is a hash map; BucketFor only answers where a key would lie.

#include <QHash>
#include <cstdint>
#include <functional>

template <typename T>
class TObjectBucketListEx {
public:
    explicit TObjectBucketListEx(uint16_t n) : FBuckets(uint32_t(n) + 1) { FItems.reserve(n); }

    uint32_t BucketCount() const { return FBuckets; }
    uint32_t BucketFor(uintptr_t key) const { return FBuckets > 1 ? uint32_t(key) % (FBuckets - 1) : 0; }

    void Add(uintptr_t key, T* object) { FItems.insert(key, object); }
    bool Find(uintptr_t key, T*& object) const
    {
        const auto it = FItems.constFind(key);
        if (it == FItems.constEnd())
            return false;
        object = it.value();
        return true;
    }
    void ForEach(const std::function<void(uintptr_t key, T* object)>& fn) const
    {
        for (auto it = FItems.constBegin(); it != FItems.constEnd(); ++it)
            fn(it.key(), it.value());
    }
    qsizetype Count() const { return FItems.size(); }

private:
    uint32_t FBuckets;
    QHash<uintptr_t, T*> FItems;
};
