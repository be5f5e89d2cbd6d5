// A UCI engine that answers at once, for timing what the audit itself costs per leaf: "uciok" to
// "uci", "readyok" to "isready", and to every "go" one scored info line and a bestmove. The score
// (-40..40 centipawns) comes from the text of the last position, so that books get a spread of
// values and MiniMax and the drop report have work. With VBM_FAKE_ENGINE_MS set it sleeps that many
// milliseconds before each answer to "go": a search that takes time but no processor, to show how
// the pool runs engines side by side whatever else the machine does.
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <string_view>

namespace {

void Say(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main() {
  const char* delay = std::getenv("VBM_FAKE_ENGINE_MS");
  const useconds_t thinkMicroseconds = delay != nullptr ? static_cast<useconds_t>(std::atoi(delay)) * 1000 : 0;
  std::string pending;
  int score = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return 0;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::string answer;
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string_view line(pending.data() + start, end - start);
      if (line == "uci") answer += "id name instant\nuciok\n";
      if (line == "isready") answer += "readyok\n";
      if (line.rfind("position", 0) == 0) {
        unsigned h = 2166136261u;
        for (char c : line) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        score = static_cast<int>(h % 81) - 40;
      }
      if (line.rfind("go", 0) == 0) {
        if (thinkMicroseconds > 0) ::usleep(thinkMicroseconds);
        answer += "info depth 1 score cp " + std::to_string(score) + " nodes 1 pv a2a3\nbestmove a2a3\n";
      }
      if (line == "quit") {
        Say(answer);
        return 0;
      }
    }
    pending.erase(0, start);
    Say(answer);  // one write for everything this read asked
  }
}
