/*
 * Walks the language codes of a domain's resource container in the container's order, holding a
 * reference to that container until the walk is destroyed.
 */
#include "desktop/resources/loc_chain_iterator.h"

#include "core/kernel/module_resources.h"
#include "core/strings/str.h"
#include "desktop/resources/win_res_container.h"

TLocChainIterator::TLocChainIterator(CDomain* domain)
    : container(DomainResFile(domain ? domain : BaseDomain())) {
    if (container) container->AddRef();
}

TLocChainIterator::~TLocChainIterator() {
    if (container) container->Release();
}

bool TLocChainIterator::More() {
    // The null test comes first, so a domain without a container gives an empty walk.
    return container && position < container->Languages().size();
}

bool TLocChainIterator::Next(CStr& code) {
    if (!More()) return false;
    code = container->Languages()[position++].c_str();
    return true;
}
