/*
 * Each maker allocates a buffer and returns it only when its Create succeeds, so callers get
 * either a created, empty buffer or null. Default hands out one function-local static instance.
 */
#include "editor/model/PexBufferFactory.h"

std::unique_ptr<CPexEventBuffer> CPexBufferFactory::MakeEventBuffer()
{
    auto buffer = std::make_unique<CPexEventBuffer>();
    return buffer->Create() ? std::move(buffer) : nullptr;
}

std::unique_ptr<CPexControllerBuffer> CPexBufferFactory::MakeControllerBuffer()
{
    auto buffer = std::make_unique<CPexControllerBuffer>();
    return buffer->Create() ? std::move(buffer) : nullptr;
}

CPexBufferFactory& CPexBufferFactory::Default()
{
    static CPexBufferFactory factory;
    return factory;
}
