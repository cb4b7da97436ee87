#include "app/options.hpp"

int main(int argc, char** argv) { return cc::RunCommandLine(argc, argv); }
