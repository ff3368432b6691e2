//! A program with an entry function and tests: the annotated functions are
//! expanded, every other byte stays as written — «comments» included.
use std::fmt;

/// A point, with a derive that is not the crate's.
#[derive(Debug, Clone, Copy)]
pub struct Point {
    x: i32, // not an attribute: #[quarn::main]
    y: i32,
}

impl fmt::Display for Point {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "({}, {})", self.x, self.y)
    }
}

/* The entry function: its doc comment and `allow` stay on it. */
/// Prints a point.
#[quarn::main(flavor = "current_thread")]
#[allow(unused_variables)]
async fn main() {
    let p = Point { x: 1, y: 2 };
    println!("{p}");
}

#[cfg(test)]
mod tests {
    use super::*;

    #[quarn::test(flavor = "multi_thread", worker_threads = 2)]
    async fn displays() -> Result<(), fmt::Error> {
        assert_eq!(Point { x: 3, y: 4 }.to_string(), "(3, 4)");
        Ok(())
    }

    const TEXT: &str = "#[quarn::test]";
}
