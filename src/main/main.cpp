#include "main/startup.h"

int main(int argc, char** argv) { return easelry::shell::run_app(argc, argv); }
