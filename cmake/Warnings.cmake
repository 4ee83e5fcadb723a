# The one place that sets the warning level of the project's own code.
function(jiyin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
