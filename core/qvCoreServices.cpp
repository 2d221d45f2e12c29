/*
 * Holds one process-wide set of services, which each binding replaces whole.
 */
#include "qvCoreServices.h"

namespace {
TCoreServices g_services;
}

const TCoreServices& CoreServices()
{
    return g_services;
}

void BindCoreServices(TCoreServices services)
{
    g_services = std::move(services);
}

TScopedCoreServices::TScopedCoreServices(TCoreServices services) : FSaved(std::move(g_services))
{
    g_services = std::move(services);
}

// Nested scopes must end in reverse order of creation, or an ended scope's services stay bound.
TScopedCoreServices::~TScopedCoreServices()
{
    g_services = std::move(FSaved);
}
