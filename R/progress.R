# Progress of a long call through progressr: the native driver reports each boundary between
# its stages to an R function installed for the length of the call, which turns the reports
# into progressr updates. progressr decides where, or whether, they are shown.

set_progress_listener <- function(fn) .Call(`_quorvel_set_progress`, fn)

bar_steps <- 100L

# Evaluates `expr` with the stage reports of native calls shown as progress, when `progress`
# is TRUE and progressr is installed; with no listener at all otherwise.
with_stage_progress <- function(expr, progress) {
    if (!progress || !requireNamespace("progressr", quietly = TRUE)) {
        old <- set_progress_listener(NULL)
        on.exit(set_progress_listener(old))
        return(expr)
    }
    run <- function() {
        p <- NULL
        reached <- 0L
        frame <- environment()
        old <- set_progress_listener(function(done, total, stage) {
            # Made at the first report, which gives the number of stages; it belongs to
            # run(), so that it ends with the call and not with this report.
            # Steps of a hundredth of a stage: progressr shows an update where it reaches a
            # whole step, and the cover rule reports within its stage.
            if (is.null(p)) p <<- progressr::progressor(steps = bar_steps * total, envir = frame)
            # a stage may be announced again (a cut after the one the cover rule decided
            # with): the bar never goes back, the message changes
            amount <- max(round(bar_steps * done) - reached, 0)
            p(message = stage, amount = amount)
            reached <<- reached + amount
        })
        on.exit(set_progress_listener(old))
        expr
    }
    if (show_bar_here()) progressr::with_progress(run(), handlers = bar_handlers(), enable = TRUE)
    else run()
}

# The user's handlers where they chose some, otherwise a text bar that names the stage.
bar_handlers <- function() {
    if (!is.null(getOption("progressr.handlers"))) return(progressr::handlers())
    stage_bar()
}

# A one-line text bar with the stage and what it does ("cover rule: cut 5 of 23"), drawn
# over itself on standard error and cleared at the end.
stage_bar <- function(file = stderr(), width = getOption("width", 80L)) {
    reporter <- local({
        shown <- FALSE
        draw <- function(config, state) {
            ratio <- if (config$max_steps > 0) min(state$step / config$max_steps, 1) else 0
            filled <- round(20 * ratio)
            text <- sprintf("%3d%% [%s%s] %s", round(100 * ratio), strrep("=", filled),
                            strrep(" ", 20 - filled), paste(state$message, collapse = ""))
            text <- substr(text, 1L, width - 1L)
            cat("\r", formatC(text, width = -(width - 1L)), sep = "", file = file)
            shown <<- TRUE
        }
        list(reset = function(...) shown <<- FALSE,
             initiate = function(config, state, progression, ...) if (state$enabled) draw(config, state),
             update = function(config, state, progression, ...) if (state$enabled) draw(config, state),
             finish = function(config, state, progression, ...) {
                 if (shown) cat("\r", strrep(" ", width - 1L), "\r", sep = "", file = file)
                 shown <<- FALSE
             })
    })
    progressr::make_progression_handler("quorvel_stages", reporter, enable = TRUE,
                                        target = "terminal")
}

# progressr leaves the display to the user: progressr::handlers(global = TRUE) or a
# with_progress() around the call. In an interactive session where the user has set up
# neither, the call shows progressr's default bar itself; in batch use nothing is shown.
show_bar_here <- function() {
    interactive() && !isTRUE(progressr::handlers(global = NA)) && !inside_with_progress()
}

inside_with_progress <- function() {
    for (i in rev(seq_len(sys.nframe())))
        if (identical(sys.function(i), progressr::with_progress)) return(TRUE)
    FALSE
}

# The stage clock, for benchmarks: stage_times(TRUE) starts it, stage_times(FALSE) stops it and
# gives the wall seconds of each stage of the native calls since (a data frame of stage and
# seconds, in the order the stages first ran).
stage_times <- function(on) .Call(`_quorvel_stage_times`, isTRUE(on))
