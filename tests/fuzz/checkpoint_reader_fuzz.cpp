// Fuzz target of the checkpoint reader, as --resume of Paritex runs it: the file's frame (head,
// checksum, end) and then the state inside it, the series' head, the population and the
// program's own state. An input that does not begin as a checkpoint is taken as the state
// itself, so that the fuzzer reaches the state reader without forging checksums. Any input must
// be read, or refused with a state error or the toolkit's assertion error.
#include "app/checkpoint.h"
#include "app/headless.h"
#include "core/errors.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "fuzz/fuzz_support.h"
#include "xor/xor_headless.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace cladogen;

namespace {

// The frame is read from a file, as --resume does.
std::string FramePath()
{
    return (std::filesystem::temp_directory_path() / ("checkpoint_fuzz." + std::to_string(getpid()))).string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const THeadlessProgram program = ParitexProgram();
    static const std::string path = FramePath();
    std::string state = fuzz::Text(data, size);
    if (state.rfind(CheckpointFormat, 0) == 0) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << state;
        }
        try {
            state = ReadCheckpointFile(path, program.Info.Name);
        } catch (const EStateError&) {
            return 0;
        }
    }
    std::istringstream stream(state);
    TStateReader reader(stream, 1);
    THeadlessOptions options;
    try {
        ReadCheckpointSeries(reader, options);
        const std::unique_ptr<THeadlessApp> app = program.Create();
        app->Population().RestoreState(reader);
        app->RestoreState(reader);
        reader.Line("end-program", 0);
    } catch (const EStateError&) {
    } catch (const EAssertionFailed&) {
    }
    return 0;
}
