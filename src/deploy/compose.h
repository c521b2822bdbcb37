#pragma once

#include <string>
#include <string_view>

#include "deploy/args.h"
#include "sys/error.h"

namespace deploy {

// The main chart's base-service switch: one of the two texts below, in a type of its own so that
// no other text can take its place.
struct SetArgs {
  std::string_view text;
};
// When the base services run as releases of their own.
inline constexpr SetArgs kSetArgsDisabled{
    "--set etcd.enabled=false  --set redis.enabled=false --set kafka.enabled=false"};
// When the main chart carries the base services itself.
inline constexpr SetArgs kSetArgsEnabled{
    "--set etcd.enabled=true  --set redis.enabled=true --set kafka.enabled=true"};

// "true" or "false", as flags print in the summary and on the command lines.
inline std::string_view FlagText(bool flag) { return flag ? "true" : "false"; }

// Every value below, typed answer or menu text alike, enters the command line through QuoteAnswer,
// so that whatever it holds it reaches Helm as one literal argument; only the url host is quoted
// by Uri itself.

// Expands the operator's extra values "a=1,b=2" into " --set a=1 --set b=2"; empty stays empty.
std::string ExpandOtherArgs(std::string_view typed);

// The arguments handed to every chart, from a record's cluster answers: the extra values as the
// operator typed them, expanded, then mode, persistence, storage class, image registry, namespace
// and kube config.
std::string BaseArgs(const ClusterArgs& a, std::string_view typedOtherArgs);

// "vek-<namespace>" for the TAMRIX deploy environment, "vek" for every other.
std::string ReleaseName(const ClusterArgs& a);

// The main chart's url host "<namespace>.<cluster>.<internal suffix>": in double quotes when both
// answers are plain words, else single-quoted whole for bash.
std::string Uri(const ClusterArgs& a);

// The main chart's arguments: the switch `setArgs`, the main-chart values of a record's cluster
// answers (the url host from Uri), then `baseArgs`.
std::string MainChartArgs(SetArgs setArgs, const ClusterArgs& a, std::string_view baseArgs);

// Why no line of a run may start, when an answer that the lines carry (any text of `a`, or the
// extra values as typed) holds a NUL byte: no argument can carry one, and bash would end the word
// at its \x00 and run the line with what comes before. Names the first such answer by its summary
// label; no error when none holds one.
sys::Error RefuseNul(const ClusterArgs& a, std::string_view typedOtherArgs);

}  // namespace deploy
