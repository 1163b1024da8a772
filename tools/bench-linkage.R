# Times one whole default call with the jump cut on a large 2-D cloud of crossing curves with
# 20 % noise (the cloud of tools/bench-calls.R), in this R process, and writes its merge heights
# and labels so that two builds can be compared.
# Usage: Rscript tools/bench-linkage.R POINTS OUT.rds   (R_LIBS at the package to time)
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript tools/bench-linkage.R POINTS OUT.rds")
points <- as.integer(args[[1]])
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
calls <- new.env()
# the cloud maker only; the script's own code runs when it is the one called
text <- readLines(file.path(dirname(script), "bench-calls.R"))
end <- grep("^args <- commandArgs", text)[1] - 1L
eval(parse(text = text[seq_len(end)]), envir = calls)
cloud <- calls$synthetic_cloud(points)
suppressPackageStartupMessages(library(quorvel))
gc()
seconds <- system.time(res <- quorvel(cloud, t = "jump", progress = FALSE))[["elapsed"]]
cat(sprintf("points %d triplets %d curves %d seconds %.1f\n", nrow(cloud), length(res$cdist) + 1L,
            res$n_curves, seconds))
saveRDS(list(seconds = seconds, cdist = res$cdist, labels = res$labels), args[[2]])
