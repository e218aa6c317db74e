/*
 * Keeps one process-wide context for the workspace controllers: a test's override when set,
 * otherwise the application's, built once on first use.
 */
#include "controllers/workspace_ports.h"

namespace korva {

namespace {

std::optional<WorkspaceContext>& testContext() {
    static std::optional<WorkspaceContext> context;
    return context;
}

} // namespace

const WorkspaceContext& WorkspaceContext::instance() {
    static const WorkspaceContext app = application();
    // Checked on every call, so an override takes effect at once; resetForTesting() destroys it,
    // and references to it must not be kept past that.
    if (testContext())
        return *testContext();
    return app;
}

void WorkspaceContext::setForTesting(WorkspaceContext context) {
    const WorkspaceContext app = application();
    if (!context.api)
        context.api = app.api;
    if (!context.broker)
        context.broker = app.broker;
    if (!context.shell)
        context.shell = app.shell;
    if (!context.makeRequestFeed)
        context.makeRequestFeed = app.makeRequestFeed;
    testContext() = std::move(context);
}

void WorkspaceContext::resetForTesting() {
    testContext().reset();
}

} // namespace korva
