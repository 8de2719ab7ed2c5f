// The objects of the cluster that values are flattened into or read from. A value that names an
// object (a token) stores it as the object's index among them; the cluster's flatten parameter
// block answers these while a cluster is written or read.
#pragma once

#include <cstdint>

class CObject;
namespace Sorvex {
class IItemRecord;
}

// How many objects of the cluster item live now (counted as they enter and leave it): what a
// first flatten, which has no count of an earlier walk, makes its tables as large as.
uint32_t ClusterMemberCount(const Sorvex::IItemRecord* item);

class IClusterObjects {
public:
    // The object's index in the cluster (an object of the same cluster is appended), a special
    // index of the application or the document, or 0.
    virtual int32_t ObjectPointerToIndex(CObject* object) = 0;
    // The object of a stored index; null for one that names no object of the cluster.
    virtual CObject* IndexToObject(int32_t index) const = 0;
    // How many objects the cluster has so far (the highest index in use).
    virtual int32_t ObjectCount() const = 0;

protected:
    ~IClusterObjects() = default;
};
