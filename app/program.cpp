#include "app/program.h"

#include "app/main_window.h"
#include "session/program_session.h"

namespace keepora {

Program::Program(const PlatformServices& services, const QString& programFilePath)
    : session_(std::make_unique<ProgramSession>(*services.prompts))
{
    window_ = std::make_unique<TfrmMain>(*session_, services, programFilePath);
}

Program::~Program()
{
    window_.reset();
}

} // namespace keepora
