/*
 * Separates the program's name from the file names and lends the name to Qt as a C-style argument
 * array.
 */
#include "app/MVLaunchArguments.h"

std::vector<char*> MVLaunchArguments::qtArgumentVector()
{
    std::vector<char*> vector;
    vector.reserve(qtArguments.size() + 1);
    for (std::string& argument : qtArguments) {
        // These pointers lead into the strings of `qtArguments`, so changing that vector or its
        // strings afterwards can leave them dangling.
        vector.push_back(argument.data());
    }
    vector.push_back(nullptr);
    return vector;
}

MVLaunchArguments MVLaunchArgumentsFromCommandLine(int argc, const char* const* argv)
{
    MVLaunchArguments arguments;
    const bool named = argc > 0 && argv != nullptr && argv[0] != nullptr && argv[0][0] != '\0';
    arguments.qtArguments.emplace_back(named ? argv[0] : "morvane");
    for (int index = 1; index < argc && argv != nullptr && argv[index] != nullptr; ++index) {
        arguments.fileNames.emplace_back(argv[index]);
    }
    return arguments;
}
