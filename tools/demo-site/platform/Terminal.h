#pragma once

// Whether output goes to a terminal, where a line may be rewritten in place.
namespace Terminal {

// The standard error output goes to a terminal.
bool showsStandardError();

}  // namespace Terminal
