# Draws the picture of the README's R example into man/figures (run from the repository root
# with the package installed, e.g. R_LIBS=.rlib Rscript tools/readme-figure.R).
library(quorvel)
cloud <- read.csv(system.file("extdata", "crossing-lines.csv", package = "quorvel"))
res <- quorvel(cloud)
grDevices::png("man/figures/README-crossing-lines.png", width = 640, height = 480, type = "cairo")
plot(res)
grDevices::dev.off()
