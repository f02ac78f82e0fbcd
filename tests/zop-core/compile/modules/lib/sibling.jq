def name: "sibling";
