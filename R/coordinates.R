# Which columns of the input are the coordinates. Files written by write.csv or pandas carry
# row numbers and other columns beside them, so columns named x, y (and z) in any case are
# taken where a table has them, `coords` names others, and a column of row numbers is
# refused rather than read as a coordinate. An sf point object gives its coordinates.

coordinate_columns <- function(x, coords, call) {
    if (inherits(x, c("sf", "sfc"))) x <- sf_coordinates(x, call)
    if (!is.null(coords)) return(pick_columns(x, coords, call))
    if (!is.data.frame(x) && !is.matrix(x)) return(x)
    axes <- named_axes(x, call)
    if (!is.null(axes)) return(take_columns(x, axes))
    refuse_row_numbers(x, call)
    x
}

take_columns <- function(x, columns) {
    if (is.data.frame(x)) x[columns] else x[, columns, drop = FALSE]
}

# A plain numeric column holding 1, 2, ..., n: the row numbers a file was written with.
row_numbers <- function(v) {
    is.numeric(v) && is.null(dim(v)) && length(v) >= 3L && !anyNA(v) &&
        all(v == seq_along(v))
}

table_columns <- function(x) {
    if (is.data.frame(x)) return(as.list(x))
    lapply(seq_len(ncol(x)), function(j) x[, j])
}

# Positions of the columns named x, y and z (z when there is one) in any case, or NULL where
# the table has no x and y. Where two columns answer to one name (X written by write.csv for
# the row names beside x), row numbers are passed over.
named_axes <- function(x, call) {
    names <- colnames(x)
    if (is.null(names)) return(NULL)
    columns <- table_columns(x)
    found <- integer(0)
    for (axis in c("x", "y", "z")) {
        hits <- which(tolower(names) == axis)
        if (length(hits) > 1L) hits <- hits[!vapply(columns[hits], row_numbers, logical(1))]
        if (length(hits) > 1L)
            argument_error(sprintf("`x` has %d columns named %s (%s); name the coordinates with `coords =`",
                                   length(hits), axis,
                                   paste(sprintf("\"%s\"", names[hits]), collapse = ", ")),
                           call)
        if (length(hits) == 0L) {
            if (axis == "z") break
            return(NULL)
        }
        found <- c(found, hits)
    }
    found
}

refuse_row_numbers <- function(x, call) {
    # a table of other columns than plain numbers is check_points()' to refuse
    plain <- function(v) is.numeric(v) && is.null(dim(v))
    if (ncol(x) == 0L || (is.data.frame(x) && !all(vapply(x, plain, logical(1))))) return()
    numbers <- which(vapply(table_columns(x), row_numbers, logical(1)))
    if (!length(numbers)) return()
    j <- numbers[1]
    name <- colnames(x)[j]
    label <- if (is.null(name) || is.na(name) || name == "") sprintf("column %d", j)
             else sprintf("column %d (\"%s\")", j, name)
    argument_error(sprintf("`x`: %s holds the row numbers 1, 2, ..., %d, not a coordinate; drop it, or name the coordinate columns with `coords =` (names or positions)",
                           label, nrow(x)), call)
}

# `coords`: two or three column names or positions, used as given.
pick_columns <- function(x, coords, call) {
    if (!is.data.frame(x) && !is.matrix(x))
        argument_error(sprintf("`coords` picks columns of a matrix or data frame, and `x` is %s",
                               describe(x)), call)
    if (!(is.character(coords) || is.numeric(coords)) || !length(coords) %in% 2:3 || anyNA(coords))
        argument_error(sprintf("`coords` must name 2 or 3 columns, by name or position, not %s",
                               describe(coords)), call)
    if (anyDuplicated(coords))
        argument_error("`coords` names a column twice", call)
    if (is.character(coords)) {
        missing <- setdiff(coords, colnames(x))
        if (length(missing))
            argument_error(sprintf("`coords`: `x` has no column %s", 
                                   paste(sprintf("\"%s\"", missing), collapse = ", ")), call)
        return(take_columns(x, match(coords, colnames(x))))
    }
    if (any(coords != round(coords)) || any(coords < 1) || any(coords > ncol(x)))
        argument_error(sprintf("`coords` must be column positions between 1 and %d, not %s",
                               ncol(x), paste(format(coords), collapse = ", ")), call)
    take_columns(x, as.integer(coords))
}

# The coordinates of an sf object of points, with the names x, y (z).
sf_coordinates <- function(x, call) {
    if (!requireNamespace("sf", quietly = TRUE))
        argument_error("`x` is an sf object; install the sf package to read its coordinates", call)
    geometry <- if (inherits(x, "sfc")) x else sf::st_geometry(x)
    types <- unique(as.character(sf::st_geometry_type(geometry)))
    if (!all(types == "POINT"))
        argument_error(sprintf("`x` is an sf object of %s geometries; only POINT geometries are points of a cloud (sf::st_cast(x, \"POINT\") makes points of lines)",
                               paste(types, collapse = ", ")), call)
    xyz <- sf::st_coordinates(geometry)
    keep <- intersect(c("X", "Y", "Z"), colnames(xyz))
    out <- xyz[, keep, drop = FALSE]
    colnames(out) <- tolower(keep)
    rownames(out) <- NULL
    out
}
