#ifndef DROV_DOMAIN_RUNNER_COMPRESSION_OPTIONS_H_
#define DROV_DOMAIN_RUNNER_COMPRESSION_OPTIONS_H_

namespace drov::domain::runner {

/// How a buffered run's output is compressed and annotated. Every shipped
/// caller passes Default().
struct CompressionOptions {
  /// Read by truncation.
  int max_head_lines = 80;
  int max_tail_lines = 80;
  int max_total_lines = 500;
  /// Store the full output of a failed or timed-out run as an artifact.
  bool tee_on_failure = false;
  /// Store the full output when the reducer reported truncation.
  bool tee_on_truncation = false;
  /// Append the saving footer (the configuration must allow it too).
  bool show_compression_metadata = true;
  /// Outputs of at most this many tokens are not reduced and get no footer.
  int small_output_threshold = 50;

  /// The one shared instance with the defaults above.
  static const CompressionOptions& Default() {
    static const CompressionOptions kDefault;
    return kDefault;
  }

  friend bool operator==(const CompressionOptions&, const CompressionOptions&) = default;
};

}  // namespace drov::domain::runner

#endif  // DROV_DOMAIN_RUNNER_COMPRESSION_OPTIONS_H_
