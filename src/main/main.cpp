/*
 * Limits this process's JPEG decoders first, then runs the application.
 */
#include "library/decode_memory.h"
#include "main/startup.h"

int main(int argc, char** argv) {
    easelry::library::limit_jpeg_decoders_of_this_process();
    return easelry::shell::run_app(argc, argv);
}
