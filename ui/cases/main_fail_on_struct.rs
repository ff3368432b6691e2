// A non-function item disappears as well. Had the struct survived, the
// second `Config` would clash with it ("defined multiple times"); only the
// attribute's error is reported.
#[quarn::main]
struct Config;

struct Config;

fn main() {
    let _config = Config;
}
