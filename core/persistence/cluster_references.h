// What the counted references among the objects of one cluster say about how the cluster can be
// let go.
#pragma once

class CObject;

// Whether the objects that the head reaches through counted references within its cluster
// (pointer fields, elements of object lists that keep their references) reach one of
// themselves again. Such a cycle is let go only by the release pass at the head's release:
// a head that outlives its item would keep it alive for good.
bool ClusterHoldsReferenceCycle(CObject* head);
