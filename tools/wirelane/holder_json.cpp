/*
 * Renders a port holder as one JSON object: its process id as a number, its stale flag as a
 * boolean and the rest as text.
 */
#include "holder_json.h"

#include "json.h"

std::string holderJson(const PortHolder& holder) {
    JsonObject object;
    object.addText("program", programName(holder))
        .addText("path", programPath(holder))
        .addNumber("pid", holder.processId)
        .addText("since", sinceText(holder.since))
        .addBool("stale", holder.stale);
    return object.str();
}
