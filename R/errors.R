# The conditions quorvel() signals: every error has class "quorvel_error" and the user's call;
# refusals of an argument are "quorvel_argument_error" beneath it. The native routine's
# refusals name the command-line tool's options and are renamed here.

quorvel_condition <- function(message, call, class = character(0), parent = NULL) {
    structure(class = c(class, "quorvel_error", "error", "condition"),
              list(message = message, call = call, parent = parent))
}

argument_error <- function(message, call) {
    stop(quorvel_condition(message, call, "quorvel_argument_error"))
}

# How the native messages name the tool's options, and the arguments of quorvel() they mean.
native_option_names <- c(
    "radius (-r)" = "`r`",
    "k (-k)" = "`k`",
    "n (-n)" = "`n`",
    "cos(alpha) (-a)" = "`a`",
    "scale (-s)" = "`s`",
    "explicit cluster distance (-t)" = "`t`",
    "dmax (-dmax)" = "`dmax`",
    "unknown linkage method (-link)" = "unknown `linkage`",
    "minimum cluster size (-m)" = "`m`",
    "thinning radius (-thin)" = "`thin`")

# The native text in the front end's words: no "[quorvel] " prefix (the call says where the
# error comes from) and arguments instead of tool options. Returns the text and whether it
# was about an argument.
front_end_message <- function(message) {
    message <- sub("^\\[quorvel\\] ", "", message)
    renamed <- FALSE
    for (option in names(native_option_names)) {
        if (grepl(option, message, fixed = TRUE)) {
            message <- gsub(option, native_option_names[[option]], message, fixed = TRUE)
            renamed <- TRUE
        }
    }
    message <- sub(" when enabled$", "", message)
    if (message == "input point cloud is empty") {
        message <- "`x` has no points"
        renamed <- TRUE
    }
    list(message = message, argument = renamed)
}

# Evaluates `expr` (a call of a native routine) and signals its errors again as quorvel
# errors with `call`. Interrupts and quorvel's own errors pass unchanged.
with_native_errors <- function(expr, call) {
    tryCatch(expr, error = function(e) {
        if (inherits(e, "quorvel_error")) stop(e)
        text <- front_end_message(conditionMessage(e))
        stop(quorvel_condition(text$message, call,
                               if (text$argument) "quorvel_argument_error", parent = e))
    })
}
