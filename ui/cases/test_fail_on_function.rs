//@ test
// The test function is dropped with the error. Had it survived, the second
// `adds_up` would clash with it ("defined multiple times").
#[quarn::test]
async fn adds_up() {
    assert_eq!(1 + 1, 2);
}

#[test]
fn adds_up() {}
